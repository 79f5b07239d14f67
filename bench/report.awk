# Turns the benchmark's CSV output (medians of repetitions) into the table of ratios.
# Usage: awk -f bench/report.awk results.csv
BEGIN { FS = "," }
/^"/ {
    name = $1
    gsub(/"/, "", name)
    if (name !~ /_median$/) next
    split(name, part, "/")
    engine = part[1]
    key = part[2] "/" part[3] "/" part[4]
    ms = $3
    if ($5 == "us") ms /= 1000
    if ($5 == "ns") ms /= 1000000
    time[engine, key] = ms
    if (engine == "floor") floor[part[2]] = ms
    if (engine == "fast1" && !(key in seen)) { seen[key] = 1; order[++cases] = key }
    if (engine == "window") windows[++windowCases] = key
    if (engine ~ /^copies(1|all)(far)?$/ && !((engine, "listed", key) in seen)) {
        seen[engine, "listed", key] = 1
        copyCases[++copyCount] = engine SUBSEP key
    }
    if ((engine == "region1" || engine == "tileable1") && !((engine, "listed", key) in seen)) {
        seen[engine, "listed", key] = 1
        if (!(key in listedExtra)) { listedExtra[key] = 1; extras[++extraCases] = key }
    }
}
END {
    printf "%-20s %10s %9s %9s %9s %9s %10s %10s %7s %7s %9s\n", "case", "reference", "floor", "fast 1T", "fast 2T",
           "fast all", "ref/1T", "ref/all", "2T/1T", "all/1T", "1T/floor"
    for (i = 1; i <= cases; ++i) {
        key = order[i]
        split(key, part, "/")
        f1 = time["fast1", key]; f2 = time["fast2", key]; fa = time["fastall", key]
        fl = floor[part[1]]
        ref = (("reference", key) in time) ? time["reference", key] : 0
        printf "%-20s %10s %9.3f %9.3f %9.3f %9.3f %10s %10s %7.2f %7.2f %9.1f\n", key,
               ref ? sprintf("%.1f", ref) : "-", fl, f1, f2, fa,
               ref ? sprintf("%.0f", ref / f1) : "-", ref ? sprintf("%.0f", ref / fa) : "-",
               f1 / f2, f1 / fa, f1 / fl
    }
    small = "3840x2160/s1/n99"; large = "3840x2160/s1/n10000"
    if (("fast1", small) in time && ("fast1", large) in time) {
        printf "\ngrowth from 99 to 10000 seeds at 3840x2160, step 1: %.2f on one thread, %.2f on all threads\n",
               time["fast1", large] / time["fast1", small], time["fastall", large] / time["fastall", small]
    }
    for (i = 1; i <= extraCases; ++i) {
        key = extras[i]
        for (t = 1; t <= 2; ++t) {
            suffix = t == 1 ? "1" : "all"
            if (("region" suffix, key) in time && ("regionbase" suffix, key) in time) {
                printf "region %s of 100000x100000 / the plain picture of its size, %s thread(s): %.3f / %.3f ms = %.2f\n",
                       key, suffix, time["region" suffix, key], time["regionbase" suffix, key],
                       time["region" suffix, key] / time["regionbase" suffix, key]
            }
            if (("tileable" suffix, key) in time && ("plain" suffix, key) in time) {
                printf "tileable %s / the same picture plain, %s thread(s): %.3f / %.3f ms = %.2f\n",
                       key, suffix, time["tileable" suffix, key], time["plain" suffix, key],
                       time["tileable" suffix, key] / time["plain" suffix, key]
            }
        }
    }
    for (i = 1; i <= copyCount; ++i) {
        split(copyCases[i], pair, SUBSEP)
        base = pair[1]; sub(/^copies/, "distinct", base)
        if ((base, pair[2]) in time) {
            printf "%s %s / its distinct seeds once each: %.3f / %.3f ms = %.2f\n", pair[1], pair[2],
                   time[pair[1], pair[2]], time[base, pair[2]], time[pair[1], pair[2]] / time[base, pair[2]]
        }
        if (pair[1] == "copiesallfar" && ("copiesref", pair[2]) in time) {
            printf "copies far off %s, the reference walk / the fast engine on all threads: %.1f / %.3f ms = %.0f\n",
                   pair[2], time["copiesref", pair[2]], time[pair[1], pair[2]],
                   time["copiesref", pair[2]] / time[pair[1], pair[2]]
        }
    }
    for (i = 1; i <= windowCases; ++i) {
        printf "window Draw %s (new picture, seeds, walk on all threads): %.2f ms\n", windows[i],
               time["window", windows[i]]
    }
}
