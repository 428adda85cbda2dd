#include "host.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    HostStart start = startHost();
    const int result = start.appResult != 0 ? start.appResult : QApplication::exec();
    stopHost();
    return result;
}
