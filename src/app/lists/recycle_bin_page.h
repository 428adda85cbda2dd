#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "RECYCLE BIN" with its title only.
class RecycleBinPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecycleBinPage)

public:
    explicit RecycleBinPage(QWidget *parent = nullptr);
};
