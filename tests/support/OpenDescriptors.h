#pragma once

// How many descriptors of this process are open that are not files: sockets, pipes, event
// descriptors. A step that leaves a connection behind shows here (a log file opening does not).
int openNonFileDescriptors();
