// The pool's former header name, kept only while search.cpp includes it;
// everything else includes search/thread_pool.h.
#pragma once

#include "search/thread_pool.h"
