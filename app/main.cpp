#include "Application.h"
#include "CoreDumps.h"
#include "uMain.h"

int main(int argc, char* argv[])
{
    // Before anything is typed: a crash must never leave the password on disk.
    disableCoreDumps();
    Application app(argc, argv);
    TfMain fMain;
    fMain.show();
    return app.exec();
}
