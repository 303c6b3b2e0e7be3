// The program's entry; everything else is in the app library.
#include "StartUp.h"

int main(int argc, char** argv)
{
    return startup::run(argc, argv, QUrl(QLatin1String(startup::C_SceneUrl)));
}
