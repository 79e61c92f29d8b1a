// Entry points of the search used by the shell.
#pragma once

// Fills the search's constant tables; once at start-up.
void init_search();

// Forgets what earlier searches learnt: the hash table (unless "Retain
// Hash"), then the history tables.
void clear_search();
