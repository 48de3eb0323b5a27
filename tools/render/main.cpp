// corvane-render: renders a sound file through Corvane offline. See --help.
#include "tools/render/RenderTool.h"

int main(int argc, char** argv) { return runRenderToolMain(argc, argv); }
