#include "large_screens/home/home_large.h"

HomeLarge::HomeLarge(QWidget *parent)
    : PlaceholderPage(QStringLiteral("HOME"), parent)
{}
