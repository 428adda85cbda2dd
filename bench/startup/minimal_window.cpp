// The start-up benchmark's yardstick: a minimal Qt Widgets window (a label in a window of the
// application's size), shown the way Tundro shows its window.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("Tundro"), &window));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
