#pragma once
// The threads that do work ahead of the conversion (reading, writing,
// converting stretches): whether there are any, and what each gets. On a
// single processor a thread only takes turns with the one converting, at
// the cost of the hand-overs, so none is started.

namespace hexesc {

/// True when the process may run on more than one processor (its CPU
/// affinity, as taskset or a container sets it). Asked once.
bool several_processors();

/// Makes every thread started from now on take a small stack: the work
/// threads call no deep chains of functions, and the default (the stack
/// limit, often 8 MB) would let a few of them take the room in a limited
/// address space that the conversion itself needs.
void use_small_thread_stacks();

}  // namespace hexesc
