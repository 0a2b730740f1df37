// The command line: settings, the table's allocation, test runs and one-shot searches.
#pragma once

void ParseOptions(int argc, char** argv);
// -help or --help anywhere on the command line: the usage instead of a start.
bool AsksForHelp(int argc, char** argv);
void PrintUsage();  // every option with its argument, meaning and default
