#pragma once
// Deterministic demo and scale data: the same options give the same rows on
// either engine. Keys of the demo users are the exception: they are drawn at
// random (or taken from the caller), handed back once and stored only hashed.
#include <cstdint>
#include <string>
#include <vector>

#include "appserver/Service.h"

namespace appserver {

struct SeedOptions {
    uint64_t Seed = 1;
    int Companies = 3;
    int Employees = 60;  // per company
    int Months = 12;     // ending with LastYear/LastMonth
    int LastYear = 2024;
    int LastMonth = 12;
    bool Users = true;
    // Keys for the demo users; empty: random.
    std::string AdminKey;
    std::string ConsultKey;
    HashStrength Strength = HashStrength::Interactive;
};

struct SeedUser {
    std::string Code;
    std::string Type;
    std::vector<int> Companies;
    std::string Key;  // shown once by the caller, never stored
};

struct SeedReport {
    std::vector<SeedUser> Users;
    long long Rows = 0;
};

// Replaces the payroll data of the database and (with Users) the demo users.
SeedReport SeedDatabase(Service& service, const SeedOptions& options);

// Concept codes a company's parameters point at (shared by companies 1 and 2).
int ConceptOffset(int company);

}  // namespace appserver
