// Placeholder until the data grid tests can run on real tables.
