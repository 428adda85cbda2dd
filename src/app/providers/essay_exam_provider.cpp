#include "providers/essay_exam_provider.h"

EssayExamProvider::EssayExamProvider(QObject *parent)
    : QObject(parent)
{}
