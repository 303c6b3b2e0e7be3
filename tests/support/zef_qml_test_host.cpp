// The QML test host with the link's QML types.
#include "LinkQmlTypes.h"
#include "QmlTestHost.h"

int main(int argc, char** argv)
{
    return zeftest::runQmlTestHost(argc, argv, registerLinkQmlTypes);
}
