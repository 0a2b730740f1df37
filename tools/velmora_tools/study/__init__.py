"""Transposition-table study: runs the engine's test mode over games for a
matrix of table settings and reports node counts and table use."""
