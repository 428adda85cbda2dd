#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "LOGIN" with its title only.
class Login final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Login)

public:
    explicit Login(QWidget *parent = nullptr);
};
