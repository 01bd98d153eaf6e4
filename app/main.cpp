#include "Application.h"
#include "uMain.h"

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    TfMain fMain;
    fMain.show();
    return app.exec();
}
