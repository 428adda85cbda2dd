#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "HOME" with its title only.
class HomeLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLarge)

public:
    explicit HomeLarge(QWidget *parent = nullptr);
};
