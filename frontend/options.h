// The command line: settings, the table's allocation, test runs and one-shot searches.
#pragma once

void ParseOptions(int argc, char** argv);
