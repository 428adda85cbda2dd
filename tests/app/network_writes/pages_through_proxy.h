#pragma once

// The pages against the local server with the fault-injecting proxy between them: a test signs
// in through m_proxy->url() and tells the proxy which requests fail.

#include "../upload_retrieval/pages_backend_fixture.h"
#include "fault_proxy.h"

#include <gtest/gtest.h>

#include <memory>

class PagesThroughProxy : public PagesBackend
{
protected:
    void SetUp() override
    {
        PagesBackend::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // Nothing fails unless a test says so.
        FaultPlan plan;
        plan.faultShare = 0.0;
        m_proxy = std::make_unique<FaultProxy>(m_env.url, plan);
        ASSERT_TRUE(m_proxy->start());
    }
    void TearDown() override
    {
        m_proxy.reset();
        PagesBackend::TearDown();
    }

    std::unique_ptr<FaultProxy> m_proxy;
};
