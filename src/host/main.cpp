#include "host.h"
#include "main_window.h"
#include "ui/font_config_reading.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The font configuration is read beside the application object, the window and the first
    // screen's widgets; App waits for the rest of it before the first text.
    FontConfigReading::start();
    QApplication app(argc, argv);
    HostStart start = startHost();
    const int result = start.appResult != 0 ? start.appResult : QApplication::exec();
    stopHost();
    FontConfigReading::finish();
    return result;
}
