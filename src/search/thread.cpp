#include "search/thread.h"

// The protocol thread evaluates positions of its own ("eval"); its own
// tables keep it from writing those of a thread that may be searching.
SearchThread* protocol_thread() {
    static SearchThread protocol_record;
    return &protocol_record;
}
