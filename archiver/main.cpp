// archiver: copies saved sets between the work database and an archive.
#include "archiver.h"

int main(int argc, char** argv) { return archiver_main(argc, argv); }
