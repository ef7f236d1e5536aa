#pragma once

// Strict decoding of the catalog files skills.json, x-trending.json (lists of
// Skill) and trending.json (list of TrendingEntry). A file decodes whole or not
// at all: bytes that are not JSON, a top level that is not an array, or any
// element that breaks a rule fail the file with a description naming the element
// index and key. No value is coerced: texts take strings only, integers take
// whole numbers within the signed 64-bit range only, Booleans take true or false
// only, tags take an array of strings only. Object keys are converted from snake
// case before they are matched; keys that match no field are ignored.
// Safe to call from any thread.

#include "Expected.h"
#include "Skill.h"

#include <QByteArray>
#include <QList>

namespace velmora::catalog {

Expected<QList<Skill>> decodeSkills(const QByteArray& bytes);
Expected<QList<TrendingEntry>> decodeTrendingEntries(const QByteArray& bytes);

}  // namespace velmora::catalog
