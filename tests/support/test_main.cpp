#include "support/loopback_endpoints.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    pointEndpointsAtLoopback();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PelorinTests"));
    QCoreApplication::setApplicationName(QStringLiteral("pelorin-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
