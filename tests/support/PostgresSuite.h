// A GoogleTest suite whose tests share one PostgreSQL server of their own (PostgresServer.h),
// with the history's tables dropped before each test.
#pragma once

#include "PostgresServer.h"

#include <gtest/gtest.h>

class CPostgresSuite : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new CPostgresServer();
        std::string error;
        ASSERT_TRUE(s_server->Start(error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr);
        s_server->Query("DROP TABLE IF EXISTS lumo_update_history;"
                        "DROP TABLE IF EXISTS lumo_update_history_schema");
    }

    static inline CPostgresServer* s_server = nullptr;
};
