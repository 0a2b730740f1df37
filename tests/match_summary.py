"""The faults that every xboard test reads from a tools/match summary."""


def match_faults(summary, sanitized):
    """Illegal or refused moves, crashes, unfinished games, losses on time
    (not in the sanitizer build, whose clock says nothing about the engine's
    speed), a stalled xboard, and Velmora not playing both colours; as
    readable lines."""
    problems = []
    faults = ["illegal_moves", "refused_moves", "crashes", "unfinished"]
    if not sanitized:
        faults.append("time_losses")
    for name in faults:
        if summary[name]:
            problems.append(f"{name.replace('_', ' ')}: {summary[name]}")
    if summary["hung"]:
        problems.append("xboard stopped making progress")
    colours = sorted(game["velmora"] for game in summary["games"])
    if colours != ["black", "white"]:
        problems.append(f"Velmora's colours: {colours}")
    return problems
