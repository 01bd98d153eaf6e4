#include "Application.h"
#include "CoreDumps.h"
#include "uMain.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before anything is typed: a crash must never leave the password on disk.
    if (!disableCoreDumps())
        std::fputs("password-typing-trainer: could not switch core dumps off; a crash may write what was typed to "
                   "disk\n",
                   stderr);
    Application app(argc, argv);
    TfMain fMain;
    fMain.show();
    return app.exec();
}
