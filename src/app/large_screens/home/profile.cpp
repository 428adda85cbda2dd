#include "large_screens/home/profile.h"

Profile::Profile(QWidget *parent)
    : PlaceholderPage(QStringLiteral("PROFILE"), parent)
{}
