// zafrel-host: the suite's menu program for one module. See zafrel-host --help.
#include "host/HostRun.h"

int main(int argc, char** argv) { return host::RunHost(argc, argv); }
