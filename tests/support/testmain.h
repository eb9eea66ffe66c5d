#pragma once

#include "testenvironment.h"

#include <QApplication>
#include <QTest>

// The main() of a test program: its own folders, a QApplication (offscreen), the test class.
#define TAVORINE_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                              \
        TestEnvironment environment;                                                               \
        installTestMessageFilter();                                                                \
        QApplication app(argc, argv);                                                              \
        QApplication::setOrganizationName(QStringLiteral("Tavorine"));                             \
        QApplication::setApplicationName(QStringLiteral("Tavorine"));                              \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
