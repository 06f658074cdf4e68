#pragma once
// POST "/users/%lld" with the user's server id: the user's profile; hands back nothing.
#include <memory>

#include "framework/server/KVServerOperation.h"

class KVUser;

class KVServerRequestUpdateUserInfo : public KVServerOperation {
public:
    explicit KVServerRequestUpdateUserInfo(const KVUser& user);
};
