#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "PROFILE" with its title only.
class Profile final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Profile)

public:
    explicit Profile(QWidget *parent = nullptr);
};
