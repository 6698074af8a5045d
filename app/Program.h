#pragma once

// Initialises the application, runs the start-up sequence and the message loop.
int RunProgram(int argc, char** argv);
