#pragma once
// At start-up the user hears once, with the file's path, when the settings
// store is locked, read-only or unreadable; the program then runs on what it
// can read (or its defaults) and leaves the file as it is.

// Shows the store's problem through Prompts, once per process and store file;
// true when there was one to show.
bool ReportSettingsStoreProblem();
