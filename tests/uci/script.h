// Timed scripts of a live dialogue with the engine binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

// One step of a timed script: a line to send (none when empty), then a
// reply to wait for (a line start; none when empty), then a pause.
struct Step {
    std::string text;
    std::string await = "";
    int pause_ms = 0;
};

// Runs the steps, then ends standard input. A reply that never comes is a
// test failure naming its step.
inline Transcript run_script(const std::vector<Step>& steps) {
    EngineProcess engine;
    for (const Step& step : steps) {
        if (!step.text.empty())
            engine.send(step.text);
        if (!step.await.empty()) {
            EXPECT_TRUE(engine.await(step.await)) << "no '" << step.await << "' after '" << step.text << "'";
        }
        if (step.pause_ms > 0)
            engine.rest(step.pause_ms);
    }
    return engine.finish();
}
