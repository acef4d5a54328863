import { mount } from 'svelte';
import '../kit/styles/index.css';
import Boot from './Boot.svelte';

mount(Boot, { target: document.getElementById('app')! });
