"""Output files that appear whole or not at all.

Each file is written under a temporary name in its directory and then
renamed over the old one, so a reader never sees half a file and a failed
or interrupted study leaves the previous outputs as they were."""

import os
import tempfile


def write_atomically(path, text):
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(path))
    try:
        with os.fdopen(handle, "w", newline="") as output:
            output.write(text)
        # mkstemp creates the file for its owner only; give it the usual mode.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
