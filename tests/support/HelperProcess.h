#pragma once

class QProcess;

// The programs that tests start beside them (servers, displays).

// Makes `process`, not yet started, end with the test that starts it: a test
// that crashes leaves none behind.
void endWithTest(QProcess &process);

// Stops `process` if it runs: asks it to end, and kills it when it has not
// within a few seconds.
void stopProcess(QProcess &process);
