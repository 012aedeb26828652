// The application: one object, theApp, whose InitInstance shows the update dialog modally; the
// program ends when the dialog closes.
#pragma once

class CLumoUpdate100App
{
public:
    // Starts the toolkit and runs InitInstance; returns the program's exit status (the dialog's:
    // non-zero when a stop signal ended it).
    int Run(int argc, char** argv);

    // Builds the update dialog, runs it modally and returns false: there is nothing to do once
    // it has closed.
    bool InitInstance();

    // ID_HELP (F1): the default handling, which has no help to show.
    void OnHelp();

private:
    int m_nExitStatus = 0;
};

extern CLumoUpdate100App theApp;
