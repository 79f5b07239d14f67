# Turns the encoding benchmark's CSV output (medians of repetitions) into the table of each
# encoder against the others of the same picture and threads: PNG against BMP, the fast PNG level
# against the default, and the bitmap from the painting threads against the row-by-row one.
# Usage: awk -f bench/encode_report.awk results.csv
BEGIN { FS = "," }
/^"/ {
    name = $1
    gsub(/"/, "", name)
    if (name !~ /_median$/) next
    sub(/_median$/, "", name)
    split(name, part, "/")
    encoder = part[1]
    key = part[3] "/" part[4] "/" part[5] " " part[2]
    ms = $3
    if ($5 == "us") ms /= 1000
    if ($5 == "ns") ms /= 1000000
    time[encoder, key] = ms
    if (!(key in seen)) { seen[key] = 1; order[++cases] = key }
}
END {
    printf "%-28s %8s %8s %8s %8s %8s %9s %9s\n", "case threads", "bmp", "bmprows", "png",
           "png1", "png/bmp", "png1/png", "bmp/rows"
    for (i = 1; i <= cases; ++i) {
        key = order[i]
        printf "%-28s %8.2f %8.2f %8.2f %8.2f %8.2f %9.2f %9.2f\n", key, time["bmp", key],
               time["bmprows", key], time["png", key], time["png1", key],
               time["png", key] / time["bmp", key], time["png1", key] / time["png", key],
               time["bmp", key] / time["bmprows", key]
    }
}
