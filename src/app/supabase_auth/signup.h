#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "SIGN UP" with its title only.
class Signup final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Signup)

public:
    explicit Signup(QWidget *parent = nullptr);
};
