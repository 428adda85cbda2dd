#include "lists/recycle_bin_page.h"

RecycleBinPage::RecycleBinPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("RECYCLE BIN"), parent)
{}
