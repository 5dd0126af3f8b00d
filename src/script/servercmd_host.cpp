// The native build opens no status windows of its own.
#ifndef _WIN32

void servercmd_next_status_minimised(int) {}

#endif
