#include <cstdio>
#include <vector>

#include "board/movetext.h"
#include "frontend/flags.h"
#include "frontend/options.h"
#include "frontend/output.h"
#include "frontend/protocol.h"
#include "frontend/startup.h"
#include "frontend/uci.h"

static void PrintConsoleNotice() {
    printf("\n--------\n");
    printf("\nThis version of Velmora is Winboard only!.\n");
    printf("\nIt must be loaded into a Winboard compatible\n");
    printf("\nchess gui interface.\n\n");
    printf("Type 'quit' or 'exit' to terminate\n\n");
    printf("\n> ");
}

// Start-up order: streams and signal first, so that nothing the engine prints
// waits in a buffer and an interrupt from the GUI cannot end it mid-game.
int main(int argc, char** argv) {
    std::vector<char*> arguments = ArgumentsOfProgramName(argc, argv);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
    if (AsksForHelp(argc, argv)) {  // before InitEngine, which reads or writes random.tab
        PrintUsage();
        return 0;
    }
    engineSide = 0;
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    const bool uci = UciProtocolAsked(argc, argv);
    if (StandardProtocolAsked(argc, argv)) MarkOutputAsComments();
    if (uci) MarkOutputAsInfoStrings();
    InstallInterruptHandler();
    PrintBanner();
    InitEngine();

    protocol.runProtocol = 1;
    if (RunCommandLine(argc, argv)) {
        if (uci) {
            UciLoop();
        } else {
            PrintConsoleNotice();
            ProtocolLoop();
        }
    }
    PrintAllocationCounts();
    return 0;
}
