/*
 * Builds three JSON arrays for a benchmark catalog from a single seeded pseudo-random stream:
 * skill records, trending rows naming a sample of those skills, and a small share of skills
 * repeated with social-post fields. Generator owns the stream, a vocabulary of the fixed common
 * words plus 20,000 coined words, and a pool of 3,000 owners, and turns draws into words, slugs,
 * sentences, descriptions, star counts and dates. generateCatalog then draws records one by one,
 * making each id unique. Every draw advances the same state, so for a given seed and count the
 * output depends on the exact order and number of draws.
 */
#include "CatalogGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace velmora::bench {

namespace {

// splitmix64: the same numbers on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // Adds a fixed step to the state and mixes the sum with shifts and multiplies. The state
    // itself only ever advances by that step, so each call yields the next value of one fixed
    // sequence.
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) that never reaches
    // 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // n must be positive. The remainder is taken on the full 64-bit draw.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // Index in [0, n) with a Zipf-like bias to small values.
    int zipf(int n) { return std::min(n - 1, int(std::pow(double(n), uniform()) - 1.0)); }

private:
    std::uint64_t m_state;
};

// word() favours entries near the front through zipf, so the first ones, such as "the" and "and",
// are the most frequent. A word listed twice is drawn more often.
const char* const kCommonWords[] = {
    "the", "and", "for", "with", "your", "from", "into", "that", "using", "when", "helps", "build", "create",
    "generate", "review", "test", "tests", "debug", "deploy", "write", "read", "format", "analyze", "convert",
    "manage", "automate", "validate", "design", "refactor", "document", "search", "query", "monitor", "optimize",
    "code", "files", "data", "project", "projects", "workflow", "workflows", "api", "apis", "server", "client",
    "database", "schema", "migration", "migrations", "component", "components", "react", "vue", "svelte", "nextjs",
    "nuxt", "python", "typescript", "javascript", "rust", "go", "swift", "kotlin", "java", "ruby", "rails", "django",
    "flask", "fastapi", "node", "deno", "bun", "docker", "kubernetes", "terraform", "aws", "gcp", "azure",
    "cloudflare", "vercel", "netlify", "postgres", "mysql", "sqlite", "redis", "mongodb", "graphql", "rest", "grpc",
    "pdf", "docx", "xlsx", "pptx", "csv", "json", "yaml", "markdown", "html", "css", "tailwind", "ui", "ux", "design",
    "figma", "icons", "charts", "dashboards", "reports", "slides", "presentations", "spreadsheets", "documents",
    "images", "video", "audio", "transcripts", "podcast", "marketing", "seo", "copywriting", "email", "newsletter",
    "social", "twitter", "linkedin", "analytics", "metrics", "logs", "traces", "alerts", "incidents", "security",
    "audit", "vulnerabilities", "secrets", "auth", "oauth", "login", "payments", "stripe", "billing", "invoices",
    "app", "store", "ios", "android", "mobile", "desktop", "web", "browser", "extension", "plugin", "cli", "terminal",
    "shell", "bash", "git", "github", "commits", "pull", "requests", "branches", "release", "releases", "changelog",
    "versioning", "dependencies", "packages", "npm", "pip", "cargo", "lint", "linting", "formatting", "types",
    "performance", "profiling", "benchmarks", "caching", "queues", "events", "webhooks", "notifications", "chat",
    "bots", "agents", "prompts", "llm", "models", "embeddings", "vectors", "rag", "retrieval", "evaluation", "evals",
    "fine", "tuning", "training", "datasets", "notebooks", "jupyter", "pandas", "numpy", "scipy", "statistics",
    "science", "research", "papers", "citations", "latex", "math", "biology", "chemistry", "genomics", "finance",
    "accounting", "legal", "contracts", "compliance", "gdpr", "accessibility", "i18n", "localization", "translation",
    "writing", "editing", "proofreading", "summaries", "notes", "obsidian", "notion", "slack", "jira", "linear",
    "tickets", "planning", "roadmaps", "specs", "requirements", "architecture", "diagrams", "mermaid", "uml",
    "systems", "distributed", "microservices", "monorepo", "frontend", "backend", "fullstack", "devops", "sre",
    "infrastructure", "networking", "dns", "tls", "certificates", "backups", "storage", "s3", "cdn", "edge",
    "workers", "functions", "serverless", "containers", "images", "helm", "ansible", "ci", "cd", "pipelines",
    "actions", "runners", "builds", "compilers", "parsers", "wasm", "embedded", "firmware", "robotics", "games",
    "unity", "godot", "shaders", "graphics", "3d", "animation", "motion", "remotion", "canvas", "svg", "fonts",
    "typography", "colors", "themes", "brand", "guidelines", "style", "tone", "voice", "customer", "support",
    "sales", "crm", "hubspot", "salesforce", "onboarding", "documentation", "tutorials", "examples", "templates",
    "boilerplate", "scaffolding", "generators", "snippets", "conventions", "best", "practices", "patterns",
    "anti", "checklists", "playbooks", "runbooks", "postmortems", "retrospectives", "meetings", "agendas",
    "interviews", "hiring", "resumes", "careers", "productivity", "focus", "habits", "journaling", "reflection",
    "brainstorming", "ideation", "strategy", "pricing", "growth", "experiments", "ab", "testing", "funnels",
    "landing", "pages", "forms", "surveys", "feedback", "reviews", "ratings", "screenshots", "previews",
    "thumbnails", "captions", "subtitles", "scraping", "crawling", "automation", "playwright", "selenium",
    "puppeteer", "cypress", "jest", "vitest", "pytest", "unit", "integration", "e2e", "coverage", "mutation",
    "fuzzing", "property", "based", "static", "analysis", "semgrep", "codeql", "sarif", "reverse", "engineering",
    "binaries", "malware", "forensics", "threat", "modeling", "pentest", "ctf", "cryptography", "keys", "tokens",
    "sessions", "cookies", "cors", "csp", "headers", "rate", "limiting", "quotas", "usage", "cost", "budget",
    "cloud", "spend", "tagging", "inventory", "assets", "licenses", "sbom", "supply", "chain", "provenance",
    "signing", "attestations", "policies", "opa", "rego", "iam", "roles", "permissions", "rbac", "abac",
};

// Coined words join two to four of these, chosen uniformly.
const char* const kSyllables[] = {"ka", "lo", "mi", "ra", "ven", "tor", "zi", "qua", "nex", "sol", "dri", "fy",
                                  "bel", "ox", "lum", "tri", "po", "sa", "vex", "ion", "ar", "ul", "mo", "ke"};

// Every sentence opens with one of these, chosen uniformly.
const char* const kVerbs[] = {"Build", "Create", "Review", "Generate", "Test", "Debug", "Deploy", "Write",
                              "Analyze", "Convert", "Manage", "Automate", "Validate", "Design", "Refactor",
                              "Document", "Monitor", "Optimize", "Audit", "Plan"};

class Generator {
public:
    // These are the first draws in the stream. Coining runs until 20,000 distinct words exist,
    // however many draws that takes, and then the owners are drawn. rare takes the set's sorted
    // order, so zipf over rare favours coined words that sort early.
    explicit Generator(std::uint64_t seed) : r(seed) {
        for (const char* w : kCommonWords) words.emplace_back(w);
        // Coined words (product and library names) give a vocabulary of tens of
        // thousands of rarer words, as real catalogs have.
        std::set<std::string> coined;
        while (coined.size() < 20000) {
            std::string w;
            const int parts = 2 + r.below(3);
            for (int i = 0; i < parts; ++i) w += kSyllables[r.below(int(std::size(kSyllables)))];
            coined.insert(w);
        }
        rare.assign(coined.begin(), coined.end());
        // Owners are drawn uniformly from rare and may repeat.
        for (int i = 0; i < 3000; ++i) owners.push_back(makeOwner());
    }

    // Picks the common list 80% of the time and the coined list otherwise, both through zipf,
    // which returns int(n^u − 1). For n = 100, u = 0.5 gives 9 and u = 0.25 gives 2, so half of
    // all draws land on the first 9 of 100 entries.
    std::string word() {
        // Mostly common words, some rarer ones.
        if (r.uniform() < 0.8) return words[std::size_t(r.zipf(int(words.size())))];
        return rare[std::size_t(r.zipf(int(rare.size())))];
    }

    // A coined word, then a 30% chance of a "-common" suffix, then an independent 20% chance of a
    // number 0–99, so both can appear, as in "kavex-api42".
    std::string makeOwner() {
        std::string o = rare[std::size_t(r.below(int(rare.size())))];
        if (r.uniform() < 0.3) o += "-" + words[std::size_t(r.below(int(words.size())))];
        if (r.uniform() < 0.2) o += std::to_string(r.below(100));
        return o;
    }

    // Joins the words with hyphens, then cuts to 64 characters, which can end mid-word or on a
    // hyphen.
    std::string slug(int wordCount) {
        std::string s;
        for (int i = 0; i < wordCount; ++i) {
            if (i) s += "-";
            s += word();
        }
        return s.substr(0, 64);
    }

    // wordCount includes the verb, so sentence(6) is the verb plus five words. 5% of those words
    // get a capital first letter. A comma (6%) never follows the last word, which gets the period.
    std::string sentence(int wordCount) {
        std::string s = kVerbs[r.below(int(std::size(kVerbs)))];
        for (int i = 1; i < wordCount; ++i) {
            s += " ";
            std::string w = word();
            if (r.uniform() < 0.05) w[0] = char(std::toupper(w[0]));
            s += w;
            if (r.uniform() < 0.06 && i + 1 < wordCount) s += ",";
        }
        return s + ".";
    }

    // 90% of descriptions target 60–219 characters. The other 10% target 200 + 824·u², between 200
    // and 1024 with most near 200 (u = 0.5 gives 406). Sentences are added until the target is
    // reached, so the text usually overruns it by part of a sentence, and the final cut to 1024
    // can end mid-word.
    std::string description() {
        // About 150 characters on average, a long tail up to 1024.
        const double u = r.uniform();
        int targetLength = u < 0.9 ? 60 + r.below(160) : 200 + int(std::pow(r.uniform(), 2) * 824);
        std::string d;
        while (int(d.size()) < targetLength) {
            if (!d.empty()) d += " ";
            d += sentence(6 + r.below(10));
        }
        if (d.size() > 1024) d.resize(1024);
        return d;
    }

    // 35% of skills get 0–3 stars. The rest get floor(3·(1−u)^−1.6), which is at least 3 because
    // 1−u lies in (0, 1]. For example, 1−u = 0.5 gives 9 and 1−u = 0.01 gives 4754.
    std::int64_t stars() {
        // Long tail: most skills have a handful, a few have tens of thousands.
        const double u = r.uniform();
        if (u < 0.35) return r.below(4);
        return std::int64_t(std::floor(std::pow(1.0 - r.uniform(), -1.6) * 3.0));
    }

    // Days stop at 28, so every month and day pair is a real date. Both years are inclusive.
    std::string date(int yearFrom, int yearTo) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", yearFrom + r.below(yearTo - yearFrom + 1),
                      1 + r.below(12), 1 + r.below(28), r.below(24), r.below(60), r.below(60));
        return buffer;
    }

    Random r;
    std::vector<std::string> words;
    std::vector<std::string> rare;
    std::vector<std::string> owners;
};

// Converts a std::string to QString, reading its bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

GeneratedCatalog generateCatalog(int count, std::uint64_t seed) {
    Generator g(seed);
    QJsonArray skills;
    QJsonArray trending;
    QJsonArray twitter;
    std::set<std::string> ids;
    std::vector<std::string> idList;
    for (int i = 0; i < count; ++i) {
        // Owners come through zipf, so the first owners in the pool hold many skills and most hold
        // few.
        const std::string owner = g.owners[std::size_t(g.r.zipf(int(g.owners.size())))];
        const std::string repo = g.r.uniform() < 0.4 ? "skills" : g.slug(1 + g.r.below(2));
        std::string folder = g.slug(1 + g.r.below(4));
        std::string id = owner + "/" + repo + "/" + folder;
        // On a clash, a random "-N" is appended to the folder and the id rebuilt. Each retry
        // appends again, so the folder only grows, and the grown folder also becomes the name and
        // the install target.
        while (ids.count(id)) {
            folder += "-" + std::to_string(g.r.below(1000));
            id = owner + "/" + repo + "/" + folder;
        }
        ids.insert(id);
        idList.push_back(id);

        std::string name = folder;
        // The display name swaps hyphens for spaces and capitalises the first letter. folder is
        // never empty, because every word has at least one character.
        if (g.r.uniform() < 0.3) {
            // A spaced, capitalised display name now and then.
            name.clear();
            for (char c : folder) name += (c == '-') ? ' ' : c;
            name[0] = char(std::toupper(name[0]));
        }
        const std::string url = "https://github.com/" + owner + "/" + repo;
        // 70% of skills sit under skills/ in their repository. This changes the copy source in
        // install_cmd but not the target folder.
        const std::string path = g.r.uniform() < 0.7 ? "skills/" + folder : folder;
        QJsonObject o;
        o["id"] = q(id);
        o["name"] = q(name.substr(0, 64));
        o["description"] = q(g.description());
        o["github_url"] = q(url);
        o["install_cmd"] = q("git clone " + url + " /tmp/" + repo + " && cp -r /tmp/" + repo + "/" + path +
                             " ~/.claude/skills/" + folder);
        o["author_handle"] = q(owner);
        QJsonArray tags;
        const int tagCount = g.r.below(6);
        for (int t = 0; t < tagCount; ++t) tags.append(q(g.word()));
        o["tags"] = tags;
        o["stars"] = qint64(g.stars());
        o["last_updated"] = q(g.date(2025, 2026));
        o["first_seen"] = q(g.date(2024, 2025));
        // 20% of records have no skill_md_sha key at all. The rest get 40 random lowercase hex
        // digits.
        if (g.r.uniform() < 0.8) {
            char sha[41];
            for (int k = 0; k < 40; ++k) sha[k] = "0123456789abcdef"[g.r.below(16)];
            sha[40] = 0;
            o["skill_md_sha"] = QString::fromLatin1(sha);
        }
        skills.append(o);

        // About 2% of skills are repeated in x-trending.json as a copy of the whole record plus
        // social fields. Likes, retweets and views each come from a separate stars() draw, so they
        // are not proportional to one another.
        if (g.r.uniform() < 0.02) {
            QJsonObject x = o;
            x["tweet_url"] = q("https://x.com/" + owner + "/status/" + std::to_string(g.r.next() % 10000000000000ull));
            x["tweet_likes"] = qint64(g.stars() * 3);
            x["tweet_retweets"] = qint64(g.stars());
            x["tweet_replies"] = qint64(g.r.below(200));
            x["tweet_views"] = qint64(g.stars() * 120);
            x["tweet_author_handle"] = q(owner);
            x["tweet_author_name"] = q(owner);
            x["tweet_posted_at"] = q(g.date(2026, 2026));
            x["tweet_text"] = q(g.sentence(12 + g.r.below(20)));
            twitter.append(x);
        }
    }
    // Trending rows name distinct catalog skills (a partial shuffle).
    const int trendingCount = std::min(count, 500);
    // A partial Fisher–Yates shuffle: slot i swaps with a random slot in [i, size), so the first
    // trendingCount ids are distinct catalog ids in random order. With count 0 the loop does not
    // run and trending.json is an empty array.
    for (int i = 0; i < trendingCount; ++i) {
        std::swap(idList[std::size_t(i)], idList[std::size_t(i + g.r.below(int(idList.size()) - i))]);
        QJsonObject t;
        t["id"] = q(idList[std::size_t(i)]);
        // installs is ten times a fresh stars() draw and is unrelated to the skill's own star
        // count.
        t["installs"] = qint64(g.stars() * 10);
        t["trending_rank"] = i + 1;
        t["trending_source"] = QStringLiteral("skills-directory");
        trending.append(t);
    }
    GeneratedCatalog out;
    // Each array is serialised whole in memory as compact JSON.
    out.skills = QJsonDocument(skills).toJson(QJsonDocument::Compact);
    out.trending = QJsonDocument(trending).toJson(QJsonDocument::Compact);
    out.xTrending = QJsonDocument(twitter).toJson(QJsonDocument::Compact);
    return out;
}

}  // namespace velmora::bench
