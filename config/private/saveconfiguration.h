#pragma once

// One whole save in a call, for tests and benchmarks: the lock taken (waiting for another writer
// as orvanta-cli does), the source read, one section committed. The program itself saves
// through a SaveSession, step by step.

#include "private/savefaults.h"
#include "savesession.h"

namespace orvanta {

inline SaveResult saveConfiguration(Section own, const SectionRows &ownRows, const QString &sourcePath,
                                    const QString &targetPath = QString::fromLatin1(kConfigurationFileName),
                                    const SaveExpectation &expectation = {}, const SaveOptions &options = {})
{
    SaveSession session(targetPath, options);
    if (session.lock(waitUpTo(ConfigurationLock::kWaitMs)) && session.read(sourcePath, expectation))
        session.commit(own, ownRows);
    return session.result();
}

} // namespace orvanta
