// Start-up on a test scene as a separate program: the scene file comes
// first, the rest of the command line goes to start-up as the program's own.
#include "GlDriverPin.h"
#include "StartUp.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zef_startup_host <scene.qml> [program arguments]\n");
        return 2;
    }
    zeftest::pinGlDriver();
    const QUrl scene = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    int count = argc - 1;
    return startup::run(count, arguments.data(), scene);
}
