#include "supabase_auth/signup.h"

Signup::Signup(QWidget *parent)
    : PlaceholderPage(QStringLiteral("SIGN UP"), parent)
{}
