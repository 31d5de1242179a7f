#include "app/run.h"

int main(int argc, char** argv) { return vextral::app::run(argc, argv); }
